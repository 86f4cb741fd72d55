// What the menu of a programme offers: the one rule behind the menu's items
// and behind the guard of each command, wherever a programme is shown.
#pragma once

class CProgrammeActions {
public:
    bool addReminder = false;      // "Lägg till påminnelse"
    bool removeReminder = false;   // "Ta bort påminnelse"
    bool addFavourite = false;     // "Lägg till favorit..."
    bool removeFavourite = false;  // "Ta bort favorit"
};
