// Enumerators of a filter's pins and of a pin's preferred media types.
#pragma once
#include "platform/media/interfaces.h"

class CBaseFilter;
class CBasePin;

// Both hold a reference on their owner for their lifetime.
IEnumPins* CreatePinEnumerator(CBaseFilter* filter);
IEnumMediaTypes* CreateMediaTypeEnumerator(CBasePin* pin);
