// Every operation of the game library that the game code calls.
#pragma once
#include "platform/dx_file.h"
#include "platform/dx_graphics.h"
#include "platform/dx_input.h"
#include "platform/dx_sound.h"
#include "platform/dx_system.h"
#include "platform/text_input.h"
