#pragma once

// The one UTF-8 fact the text code needs: a continuation byte belongs to the character
// before it, so counting the other bytes counts characters.
inline bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}
