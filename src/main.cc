// dusk: darken a PPM image by a factor from 0.0 to 1.0.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dim_image.h"
#include "lumrex/lumrex.h"

namespace {

const char kUsage[] =
    "dimfactor [ppmfile]\n"
    "        dimfactor: 0.0 = total blackness, 1.0 = original picture\n";

// The conversion ignores what follows the number, so a decimal comma
// ("0,5" reads as 0) would give a black picture in silence: this names
// what was ignored, unless it is only blanks, and the value read, in the
// fewest digits that read back as that very value. What was ignored is all
// after the longest number at the start, as strtod finds it: the conversion
// takes in the longest text that could begin a number, "0.5e-" of "0.5e-x",
// and glibc's reads the number in it, so that the "e-" would go unnamed
// (musl's reads none there, and the factor is refused).
void note_ignored_text(const char* factor_text, double dimfactor) {
  char* rest;
  std::strtod(factor_text, &rest);
  if (rest[std::strspn(rest, " \t\n\v\f\r")] == '\0') return;
  char value[32];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(value, sizeof value, "%.*g", digits, dimfactor);
    if (std::strtod(value, nullptr) == dimfactor) break;
  }
  pm_message("ignored \"%s\" after the dim factor %s", rest, value);
}

}  // namespace

int main(int argc, char* argv[]) {
  double dimfactor;
  std::FILE* ifp;

  ppm_init(&argc, argv);

  if (argc == 1) pm_usage(kUsage);
  if (std::sscanf(argv[1], "%lf", &dimfactor) != 1) pm_usage(kUsage);
  if (!(dimfactor >= 0.0 && dimfactor <= 1.0))
    pm_error("dim factor must be in the range from 0.0 to 1.0 ");

  int expected_argc;
  if (argc == 2) {
    ifp = stdin;
    expected_argc = 2;
  } else {
    ifp = pm_openr(argv[2]);
    expected_argc = 3;
  }
  if (argc != expected_argc) pm_usage(kUsage);

  note_ignored_text(argv[1], dimfactor);
  dim_image(ifp, dimfactor);
}
