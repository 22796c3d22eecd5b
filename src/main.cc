// dusk: darken a PPM image by a factor from 0.0 to 1.0.

#include <cstdio>

#include "dim_image.h"
#include "lumrex/lumrex.h"

namespace {

const char kUsage[] =
    "dimfactor [ppmfile]\n"
    "        dimfactor: 0.0 = total blackness, 1.0 = original picture\n";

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

  dim_image(ifp, dimfactor);
}
