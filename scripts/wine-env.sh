# Sourced by the run and test scripts: a Wine prefix of the build's own and,
# when there is no display, an Xvfb server that ends with the calling shell.
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wineprefix}"
export WINEDEBUG=-all
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
# The program works in Windows-1252, which Wine picks for an empty or C locale.
export LANG=C LC_ALL=C

start_xvfb() {
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        XVFB_PID=$!
        local i
        for i in $(seq 1 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
            sleep 0.1
        done
        kill "$XVFB_PID" 2>/dev/null || true
    done
    echo "Xvfb did not start" >&2
    return 1
}

stop_xvfb() {
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}

boot_wine() {
    mkdir -p "$WINEPREFIX"
    # A server left from an earlier run may live in another network namespace,
    # and Wine's sockets are made by the server: start from a fresh one.
    wineserver -k </dev/null >/dev/null 2>&1 || true
    # Detached from our pipes, or ctest waits for Wine's services forever.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    # Creating the prefix must not wait on the Mono and Gecko installers.
    WINEDLLOVERRIDES="mscoree,mshtml=" wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    # A fresh prefix registers none of Wine's own fonts (they stay in its data
    # folder), so caption buttons fall back to a text font and read "0 1 r"
    # instead of the Marlett symbols, and dialogs lack Tahoma. Give the prefix
    # its own copies, as a Windows installation has them.
    local fonts
    for fonts in /usr/share/wine/fonts /usr/lib/wine/fonts /opt/wine*/share/wine/fonts; do
        [ -d "$fonts" ] || continue
        mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
        cp -n "$fonts"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
        break
    done
    # Without a window manager, hiding a top-level window would stall ~2 s.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 || true
}
