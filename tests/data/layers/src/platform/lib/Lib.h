#pragma once
#include "low/Down.h"
#include <SDL.h>
