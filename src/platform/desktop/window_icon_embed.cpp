// The window icon's PNG inside the executable; the path comes from the build.
asm(".section .rodata\n"
    ".global plixta_window_icon_begin\n"
    ".type plixta_window_icon_begin, @object\n"
    ".balign 16\n"
    "plixta_window_icon_begin:\n"
    ".incbin \"" PLIXTA_WINDOW_ICON_PATH "\"\n"
    ".global plixta_window_icon_end\n"
    ".type plixta_window_icon_end, @object\n"
    "plixta_window_icon_end:\n"
    ".byte 0\n"
    ".previous\n");
