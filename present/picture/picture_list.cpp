// Least body until pictures land: there are none.
#include "present/picture/picture_list.h"

PictureList gPictureList;

void PictureList::Clear(bool) {}
void DrawPictureLayer(int) {}
void UpdateAllPictures() {}
