/*
 * Keeps child widgets at rectangles given for a design-size parent. place records each child and
 * sets its geometry at once. After that, the filter on the parent recomputes every recorded child
 * on each resize from the parent's difference to the design size.
 */
#include "app/anchors.h"

#include <QEvent>
#include <algorithm>

namespace orv {

Anchors::Anchors(QWidget* parent, QSize designSize)
    : QObject(parent), parent_(parent), designSize_(designSize) {
    parent_->installEventFilter(this);
}

void Anchors::place(QWidget* child, QRect designRect, Qt::Edges edges) {
    items_.push_back({child, designRect, edges});
    child->setGeometry(geometryFor(items_.back()));
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent_ && event->type() == QEvent::Resize) {
        layOut();
    }
    return false;
}

void Anchors::layOut() {
    for (const Item& item : items_) {
        item.child->setGeometry(geometryFor(item));
    }
}

QRect Anchors::geometryFor(const Item& item) const {
    const int dx = parent_->width() - designSize_.width();
    const int dy = parent_->height() - designSize_.height();
    QRect r = item.rect;
    if (item.edges & Qt::RightEdge) {
        if (item.edges & Qt::LeftEdge) {
            // With design width 1017 and parent width 1117, dx is 100, so an 80-wide child
            // anchored left and right becomes 180. Shrinking clamps the width at zero.
            r.setWidth(std::max(0, r.width() + dx));
        } else {
            r.moveLeft(r.left() + dx);
        }
    }
    if (item.edges & Qt::BottomEdge) {
        if (item.edges & Qt::TopEdge) {
            r.setHeight(std::max(0, r.height() + dy));
        } else {
            r.moveTop(r.top() + dy);
        }
    }
    return r;
}

} // namespace orv
