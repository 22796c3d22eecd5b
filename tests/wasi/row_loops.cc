// The row loops of the library and of dusk against their plain references
// (row_loop_checks.h, dim_row_checks.h), and the plain blocks against a
// reading by characters (plain_block_checks.h), as a WebAssembly module of
// their own: the build's one level, with the vectors it takes. Prints each
// fault and exits 1 when there is one.

#include <cstdio>
#include <string>
#include <vector>

#include "dim_row_checks.h"
#include "plain_block_checks.h"
#include "row_loop_checks.h"

int main() {
  std::vector<std::string> faults = lumrex_testing::row_loop_faults();
  for (const std::string& fault : dusk_testing::dim_row_faults()) faults.push_back(fault);
  for (const std::string& fault : lumrex_testing::plain_block_faults()) faults.push_back(fault);
  for (const std::string& fault : faults) std::printf("%s\n", fault.c_str());
  std::printf("%zu faults\n", faults.size());
  return faults.empty() ? 0 : 1;
}
