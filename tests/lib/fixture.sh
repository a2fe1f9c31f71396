#!/bin/sh
# A session of the real-window tests for CTest's fixtures (tests/realwindow/): tests/rig/session.py
# starts and stops it, and keeps the machine busy for the loaded runs.
# Usage: fixture.sh start DIR WM [wine] [bus] | stop DIR | env DIR | load-start DIR | load-stop DIR
PYTHONPATH="$(dirname "$0")/.." exec /usr/bin/python3 -m rig.session "$@"
