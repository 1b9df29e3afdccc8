#!/bin/sh
# Run by dbus-run-session for the test keyring (keyring.hpp, keyring_session.py): prints the
# private bus's address, then becomes gnome-keyring-daemon, unlocked with $KEYRING_PASSWORD
# given on its standard input.
echo "$DBUS_SESSION_BUS_ADDRESS"
printf %s "$KEYRING_PASSWORD" |
  exec /usr/bin/gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1
