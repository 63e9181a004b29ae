// Least body until the text renderer lands.
#include "present/text/text_resources.h"

TextResources gTextResources;

void TextResources::SelectDefaultFont() {}
void TextResources::LoadMessageIcons() {}
void TextResources::ClearFontCache() {}
