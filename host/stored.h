// The registry as the command relies on it: the user's hive holds the
// effects' stored settings, the machine's hive the registration. A command
// that needs one checks it before it does any work, so a damaged or
// unwritable hive is reported, never met half-way through a run.
#pragma once
#include <string>

#include "kaleidos/host.h"
#include "platform/win32/registry.h"

namespace kaleidos_host {

// Throws an input error naming the hive's file and what is wrong when the
// hive behind `root` cannot be read, or with `write` written. `doing` says
// what the command wanted: "store the settings".
void RequireRegistry(HKEY root, bool write, const std::string& doing);

// What is wrong with the hive behind `root` for reading, in words with its
// file ("the registry /home/u/.config/kaleidos/registry/user.db is damaged
// (...)"); empty when it can be read.
std::string RegistryProblem(HKEY root);

// Warns on stderr, naming the key, when a stored setting of `effect` cannot
// be read: the filter then runs with the defaults from that setting on, and
// the stored values stay until the settings are saved.
void WarnAboutUnreadableSettings(const kaleidos::EffectInfo& effect);

}  // namespace kaleidos_host
