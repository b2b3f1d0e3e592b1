#pragma once

#include "base/failure.h"

namespace tidewell::platform {

// Loads the local time zone into the C library, once, and checks that it took: where TZ or
// /etc/localtime names a zone file, that file must be readable and be what the C library
// now dates by; otherwise the C library would date in UTC without a word, and two issues
// of one local day could count as two days. Failure 31, with the reason written on
// standard error. A TZ that is a rule (EST5EDT, NZST-12NZDT,M9.5.0,M4.1.0/3), an empty TZ
// and a system without /etc/localtime (UTC) need no file. Called before the run opens
// anything of its own, so that the zone file never competes for a descriptor; later calls
// give the first answer again.
Status LoadLocalZone();

}  // namespace tidewell::platform
