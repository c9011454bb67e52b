// The program ends even when a streaming task of the media framework was left
// paused, never to be joined (GStreamer leaves one so when a task is stopped
// from its own thread). Ringing first loads the module, whose exit waits for
// the framework's threads; a hang here is caught by the test's time limit.
#include "support/clips.h"
#include "support/fixture.h"
#include "support/window.h"

#include <QTest>

#include <gst/gst.h>

using namespace testing;

namespace {

void idle(gpointer)
{
    g_usleep(1000);
}

} // namespace

class TestExitStuck : public WindowSuite {
    Q_OBJECT

private slots:
    void initTestCase() { makeClips(clips, clipDir); }

    void endsPastAPausedTask()
    {
        QVERIFY(fx->createWithClip(clips.tone));
        alarm();
        VERIFY_ALARM();
        click(Form1->Button1);
        VERIFY_IDLE();

        // Never stopped, never joined: leaked with the process.
        static GRecMutex lock;
        g_rec_mutex_init(&lock);
        GstTask *task = gst_task_new(idle, nullptr, nullptr);
        gst_task_set_lock(task, &lock);
        QVERIFY(gst_task_start(task));
        QVERIFY(gst_task_pause(task));
        QTRY_COMPARE(gst_task_get_state(task), GST_TASK_PAUSED);
    }
};

TESTING_MAIN(TestExitStuck)

#include "tst_exitstuck.moc"
