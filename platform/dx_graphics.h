// Images, drawing, masks, fonts and text.
#pragma once
