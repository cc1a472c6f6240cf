/*
 * Builds a drop event by hand and passes it straight to the outline's handler, with no drag enter
 * or move before it. It then checks what the handler leaves behind: one callback, the drop
 * position and the list of paths.
 */
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "widgets/xOutlin.h"

namespace {

// Hands a drop to the outline as the desktop's drag and drop would after an accepted enter.
class TDropTarget : public TxOutlin {
public:
    using TxOutlin::dropEvent;
};

TEST(Outlin, DroppedFilesGoToTheHandler) {
    TDropTarget outline;
    outline.resize(200, 100);
    outline.show();
    int drops = 0;
    outline.OnApiDropFiles = [&drops] { ++drops; };
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/srv/ftn/out/a.pkt")),
                  QUrl(QStringLiteral("http://example.invalid/x")),
                  QUrl::fromLocalFile(QStringLiteral("/srv/ftn/out/b z.zip"))});
    QDropEvent drop(QPointF(30, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    outline.dropEvent(&drop);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(outline.DropPoint, QPoint(30, 40));
    // Three URLs go in and two paths come out, in order: the http one names no local file. The
    // asserts stop the test before a missing list or entry is read.
    ASSERT_TRUE(outline.DroppedFiles);
    ASSERT_EQ(outline.DroppedFiles->Count(), 2);
    EXPECT_EQ(outline.DroppedFiles->StringAt(0), "/srv/ftn/out/a.pkt");
    EXPECT_EQ(outline.DroppedFiles->StringAt(1), "/srv/ftn/out/b z.zip");
}

} // namespace
