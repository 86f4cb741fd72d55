// The program's globals live in the framework, below every layer that needs
// them; this header stays for the code above the listings that names it.
#pragma once

#include "framework/Globals.h"
