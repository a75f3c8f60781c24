// DirectPlay sessions.
#pragma once

void ExNetClose();
