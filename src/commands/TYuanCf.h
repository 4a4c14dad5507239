#pragma once
// The remote command window: a program list, a file name and a folder, sent
// to the selected seats as "远程命令" + file#folder. Created anew for each
// opening; shown modally. Main thread only.
#include <QByteArray>
#include <QDialog>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
struct ToolContext;

class TYuanCf : public QDialog {
    Q_OBJECT
public:
    explicit TYuanCf(ToolContext& context, QWidget* parent = nullptr);

    // The program list in its order, and the file name each entry puts in the field.
    struct Program {
        const char* entry;
        const char* fileName;
    };
    static const QList<Program>& programs();

    // The joined, trimmed text as GBK; nullopt when GBK cannot hold it.
    static std::optional<QByteArray> remoteCommandText(const QString& fileName, const QString& path);

    // Every activation: focus in the file name field, "c:\windows" in the path.
    void FormActivate();
    void ComboBox1Change(int index);
    void Button1Click(); // 执行(&R)

    QComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit1 = nullptr; // file name
    QLineEdit* Edit2 = nullptr; // path
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void changeEvent(QEvent* e) override;

private:
    ToolContext& context_;
};
