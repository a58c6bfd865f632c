#ifndef VALO_APP_CORE_DUMPS_H_
#define VALO_APP_CORE_DUMPS_H_

namespace valo {

// Turns core dumps off for this process: its memory holds the login and PFX passwords and
// private keys, which a crash must not leave on disk. Both the core file size limit (0,
// inherited by the programs it starts) and the dumpable flag, since a core_pattern that
// pipes dumps to a collector ignores the size limit; the flag also keeps other processes
// of the user from attaching to read that memory. True when both took effect.
bool disableCoreDumps();

}  // namespace valo

#endif  // VALO_APP_CORE_DUMPS_H_
