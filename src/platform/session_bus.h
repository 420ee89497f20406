// The session bus that SDL's start connects to, and that D-Bus would launch for the display where
// the session has none; never included by game code.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs `start` (SDL's start, which connects to the session bus for the screensaver and the input
// methods, and waits for its answer with no bound) so that no bus is launched for the display where
// the session has none, and none that does not answer holds it: libdbus would otherwise run
// dbus-launch (installed with dbus-x11), whose dbus-daemon outlives the game, and write ~/.dbus.
// Where the session has a bus that answers (SessionHasABus), `start` runs as it is; where not, the bus
// is named as absent ("disabled:") until it returns, and the game's environment is then as it was. A
// program the game starts is given that same name on purpose, in its own environment (OpenURL, for
// xdg-open and the browser of Help). The environment is changed meanwhile: call it only while no
// other thread runs, and with a `start` that starts none.
int WithoutLaunchingASessionBus(const std::function<int()>& start);

inline constexpr char kSessionBusVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// Whether the session names a bus or has one at $XDG_RUNTIME_DIR/bus, and it answers: where not, a
// program the game starts is given the bus as absent ("disabled:") in its own environment. An empty
// name is none, as libdbus takes it. A bus is asked once (its address looked at again only where it
// changed), in the exchange libdbus begins with, within the bound (LookedAtWithinTheBound): one that
// takes the connection and never answers (its daemon stopped, or hung) would hold every start. That
// is said on standard error once; a bus where nothing takes the connection fails libdbus at once, and
// is left to it. Addresses of other transports than Unix sockets are left to libdbus as well.
bool SessionHasABus();
// The game's environment, with the session bus named absent ("disabled:") where the session has
// none, for a program the game starts, in its own environment: the game's own is left alone while
// the sound's threads may read it. `noBus` holds that entry; the list ends with null.
std::vector<char*> EnvironmentLaunchingNoBus(std::string& noBus);
// Runs `wait` (SDL's box, which forks a copy of the game to show it, or zenity) so that every process
// forked meanwhile starts with that environment: zenity's GTK would otherwise launch a bus for the
// display (dbus-launch, a daemon and the accessibility bus's, all outliving the game), and write
// ~/.dbus. Set in the forked process as it starts, the game's own environment left alone.
void ForkingWithoutLaunchingASessionBus(const std::function<void()>& wait);
// From now on the processes forked there start with this environment rather than the game's, their
// session bus named absent: for an environment of their own, given while threads may read the game's,
// which is left alone.
void GiveForkedProcessesTheirEnvironment(const std::vector<std::string>& environment);
