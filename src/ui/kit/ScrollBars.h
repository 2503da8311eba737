#pragma once
// Thin scroll bars, as on a phone: a narrow rounded handle that shows while the content scrolls and
// fades out shortly after, instead of the desktop's wide bars that are always there.

class QAbstractScrollArea;

namespace ScrollBars {
void makeThin(QAbstractScrollArea* area);
} // namespace ScrollBars
