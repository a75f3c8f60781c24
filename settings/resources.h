// The Settings program's resources: dialog template 102, the string table (captions in four
// languages, the names of binding codes under 10000 + code) and icon 128.
#pragma once
#include "host/dialog/resources.h"

constexpr UINT kBindingsDialogTemplate = 102;
constexpr UINT kSettingsIcon = 128;

const HostResources* SettingsResources();
