// Least bodies of what the second stage of pictures builds: string pictures, effects, filters and
// movies. Every caller already calls them where they belong.
#include "present/picture/picture_internal.h"

void PictureRecord::ShowString(const PictureStringShowArgs&) {}
void PictureRecord::ApplyEffect(const PictureEffectArgs&) {}
void PictureRecord::ApplyGraphFilter(const std::vector<int>&) {}
std::string PictureRecord::StringText() const { return std::string(); }
void PictureRecord::MeasureStringSize() {}
void PictureRecord::RevealString() {}
void PictureRecord::RenderString(const PicturePlacement&) {}
void PictureRecord::StepEffects() {}
void PictureRecord::StepMovie() {}

namespace picture_detail {

PictureEffectTerms ComputeEffectTerms(const PictureRecord&) { return PictureEffectTerms(); }

}  // namespace picture_detail
