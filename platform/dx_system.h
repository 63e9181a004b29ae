// Library life, time, window and screen mode, system services.
#pragma once
