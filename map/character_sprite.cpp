// Least body until the character sprites land: nothing is loaded or drawn.
#include "map/character_sprite.h"

void CharacterSprite::Construct(const Game_Character*) { Draw(); }
void CharacterSprite::LoadChip() {}
void CharacterSprite::Draw() { LoadChip(); }
