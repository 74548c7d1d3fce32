#pragma once

class CScintillaEdit;

// QScintilla's accessibility works out a character offset for every change
// and every caret move by counting the characters from the start of the text,
// whether or not an assistive technology listens: some 3 ms a count in a text
// of 900 KB, twice a keystroke. While accessibility is off, an edit control
// that follows it has a plain interface in place of QScintilla's and asks
// Scintilla for no reports of inserted or deleted text (which is what starts
// the counting); when accessibility comes on, the control has QScintilla's
// interface and every report again, and so on each time it changes.
void FollowAccessibility(CScintillaEdit* edit);
void StopFollowingAccessibility(CScintillaEdit* edit);
