#pragma once
#include "low/Down.h"
