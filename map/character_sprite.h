// The drawing side of one character: its sheets and how it is drawn.
#pragma once

struct Game_Character;

struct CharacterSprite {
  // Builds the sprite for the character (none for an empty follower slot) and draws it once.
  void Construct(const Game_Character* character);
  // (Re)loads the sheets that changed.
  void LoadChip();
  void Draw();
};
