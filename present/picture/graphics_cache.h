// Graphics loaded once per file name.
#pragma once
#include <string>

void ReleaseAllGraphics();
void ReleaseImageFile(const std::string& name);
void ReloadAllGraphics(int flag);
