// One energy-and-gradient call with the driver of the memory model.
#include "abinitio/drivers/driver_stages.h"

void ovef2_(int32_t model, int32_t job_kind, DriverArgs& a) {
  a.job_kind = job_kind;
  // The hybrid model's first stage is closed shell only: open shells run
  // direct.
  const bool uhf = a.mult > 1 || a.iopt[kOptUhf] != 0;
  if (model == 1 || (model == 2 && uhf))
    orvanedirect_(a);
  else if (model == 2)
    orvanehybrid_(a);
  else
    orvaneincore_(a);
}
