/*
 * Bodies without effect: the device callback returns 1 and the other two do nothing.
 */
#include "platform/pending_issue3.h"

HRESULT ExEnumD3DDevice(GUID*, LPSTR, LPSTR, D3DDEVICEDESC*, D3DDEVICEDESC*, LPVOID) {
  // PLACEHOLDER(ExEnumD3DDevice)
  return 1;
}

void ExFreeDriverDevices(ExDriver*) {
  // PLACEHOLDER(ExFreeDriverDevices)
}

void ExClearViewport(uint32_t) {
  // PLACEHOLDER(ExClearViewport)
}
