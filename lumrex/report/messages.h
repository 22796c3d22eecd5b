// The program's name, which every message starts with (messages.cc, which
// also holds pm_error and pm_message).

#ifndef LUMREX_REPORT_MESSAGES_H_
#define LUMREX_REPORT_MESSAGES_H_

#include <string>

namespace lumrex {

// The name that ppm_init found, or "lumrex" before it.
const char* program_name();
void set_program_name(std::string program);

}  // namespace lumrex

#endif  // LUMREX_REPORT_MESSAGES_H_
