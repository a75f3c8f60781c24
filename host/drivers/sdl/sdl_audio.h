// The sound output of the live driver: the host mixer's frames queued to an SDL audio device.
#pragma once
#include <memory>

#include "host/dsound/mixer.h"

// An output on the system's default audio device. When the device cannot be opened (or SDL's
// audio cannot start) the output stays silent: it takes the frames and drops them, after one
// line on standard error.
std::unique_ptr<HostAudioOutput> HostSdlMakeAudioOutput();
