#pragma once
// The keyboard a text field asks for. On a desktop it only hints the input method; a physical keyboard
// (or a paste) can still enter anything, as a paste can on the phone, so readers stay tolerant.

enum class KeyboardKind { Default, DecimalPad, NumberPad, Email, Url };
