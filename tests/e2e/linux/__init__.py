"""The Linux program's backends (X11, Wayland, the installed package) and their helpers."""
