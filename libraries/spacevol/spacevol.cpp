// The library's one export, a thin shell over the driver.
#include "libraries/spacevol/spacevol.h"

#include "libraries/spacevol/driver.h"

extern "C" __attribute__((visibility("default"))) int GetCPKVolumeArea(int* nAtoms, double* xyz, int* type,
                                                                      double* radius, double* volume, double* area) {
  if (!nAtoms) {
    if (volume) *volume = 0;
    if (area) *area = 0;
    return 0;
  }
  return ov::spacevol::cpk_volume_area(*nAtoms, xyz, type, radius, volume, area);
}
