#pragma once
// A label for a notice of any length in a place of fixed height: the text wraps
// onto as many lines as the height holds, and whatever does not fit is cut at the
// end with "…", the whole text then being the tooltip. Fitted again whenever the
// label's size or font changes.

#include <QLabel>
#include <QString>

namespace orv {

class NoticeLabel final : public QLabel {
    Q_OBJECT
public:
    explicit NoticeLabel(QWidget* parent = nullptr);

    // Shows `text` (empty: nothing).
    void setNotice(const QString& text);
    // The whole text, however much of it the label shows.
    [[nodiscard]] const QString& notice() const noexcept { return notice_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();

    QString notice_;
};

} // namespace orv
