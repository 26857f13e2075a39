#ifndef CARTOLLE_APP_MAINWINDOWFORM_H
#define CARTOLLE_APP_MAINWINDOWFORM_H

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QTableWidget;
class QWidget;

// Builds the window's widgets and holds a pointer to each, named after the
// widget's object name. The widgets belong to the window, not to the form.
class MainWindowForm
{
public:
    QWidget *centralWidget = nullptr;
    QGroupBox *groupBox = nullptr;
    QLineEdit *txtURL = nullptr;
    QPushButton *cmdBegin = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QTableWidget *tableUrls = nullptr;
    QPushButton *cmdReset = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QFrame *line = nullptr;
    QLabel *lblStatus = nullptr;
    QComboBox *cbFreq = nullptr;
    QComboBox *cbPriority = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QComboBox *cbMaxLinks = nullptr;
    QLabel *label_3 = nullptr;
    QLineEdit *txtExclude = nullptr;
    QLabel *label_4 = nullptr;

    void build(QMainWindow *window);
    void applyTexts(QMainWindow *window);
    // Begin turns into Stop while a crawl runs: the same button with a stop
    // icon, a tool tip and Escape as its shortcut.
    void showBeginAsStop(bool stop);
};

#endif
