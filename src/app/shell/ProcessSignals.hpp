#pragma once

namespace tallyglass {

// Signal dispositions the whole program needs, set at its start. A write past
// the file-size limit (RLIMIT_FSIZE) then fails with EFBIG, and the save that
// made it reports the failure as it does a full disk, where the signal the
// kernel sends would otherwise end the program on the spot.
void setUpProcessSignals();

}  // namespace tallyglass
