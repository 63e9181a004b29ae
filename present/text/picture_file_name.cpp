// Least body until the pictures land: no picture is found.
#include "present/text/message_parser.h"

std::string GetPictureFileName(int) { return "<<NotFound>>"; }
