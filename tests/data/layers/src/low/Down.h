#pragma once
#include "high/Up.h"
