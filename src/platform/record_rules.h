#pragma once

class QString;

namespace ravelmon {

class Dataset;
class MessageBox;

// A before-post rule of a record whose key is a typed code (a zone, an employee, an
// authorisation number): the code follows the code rule (no blanks, no apostrophes), and an
// empty one is refused with `missing` (a warning), stopping the post silently afterwards.
void requireCode(MessageBox &msg, Dataset &d, const QString &field, const QString &missing);

} // namespace ravelmon
