#pragma once
// Children placed at fixed positions that keep their distances to the edges
// they are anchored to while their parent is resized (an anchored left and
// right edge stretches the child; a right edge alone moves it).

#include <QObject>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace orv {

class Anchors final : public QObject {
public:
    // `designSize` is the parent's size for which the children's rectangles are given.
    Anchors(QWidget* parent, QSize designSize);

    // Places `child` at `designRect` and keeps it anchored to `edges`.
    void place(QWidget* child, QRect designRect, Qt::Edges edges = Qt::LeftEdge | Qt::TopEdge);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QWidget* child;
        QRect rect;
        Qt::Edges edges;
    };
    void layOut();
    [[nodiscard]] QRect geometryFor(const Item& item) const;

    QWidget* parent_;
    QSize designSize_;
    std::vector<Item> items_;
};

} // namespace orv
