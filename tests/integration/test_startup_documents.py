"""Start-up of the built program with documents it cannot use: a schedule that fails or is not one, and remote
settings or tooltips that cannot be read (statuses, unusable contents, self-referencing aliases, alias bombs,
40,000-digit numbers). Each ends start-up with one record.

    python3 tests/integration/test_startup_documents.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]

Needs root (private network namespace), Xvfb, openbox, wmctrl, dbus-daemon, at-spi2-core and python3-pyatspi.
"""
import harness
from harness import Case
from startup_checks import DIGITS, REQUEST_ERROR_TITLE, StartupCase, alias_bomb


class ScheduleFailureTest(StartupCase):

    def test_schedule_document_failure_shows_request_error_then_records(self):
        # (row name, documents, how they are served, how the box is closed)
        rows = [
            ("404", {"events.json": None}, {}, "ok"),
            ("500", {}, dict(statuses={"events.json": 500}), "close button"),
            ("not JSON", {"events.json": '{"Ghost Hunt": {"Monday": ["10:00"'}, {}, "ok"),
            ("HTML page", {"events.json": "<html><body>maintenance</body></html>"}, {}, "close button"),
            ("connection closed", {}, dict(statuses={"events.json": "drop"}), "ok"),
            # A schedule under an error status is no schedule, whatever its body.
            ("valid schedule, status 400", {}, dict(codes={"events.json": 400}), "ok"),
            ("valid schedule, status 418", {}, dict(codes={"events.json": 418}), "close button"),
        ]
        for name, docs, serving, how in rows:
            with self.subTest(name, closed_by=how), \
                    Case(self, docs=self.good_docs(**docs), **serving) as case:
                case.launch()
                wid, text = self.wait_box(case, REQUEST_ERROR_TITLE)
                lines = text.split("\n")
                self.assertEqual(lines[:3], ["Something went wrong. PM Pelmor on Discord!", "",
                                             "Could not fetch data from URL: " + case.document_url("events.json")],
                                 text)
                self.assertGreaterEqual(len(lines), 4, "no failure description in the box")
                # The record is written only once the box has been closed.
                self.assertIsNone(case.program.poll())
                self.assertIsNone(case.error_log_text())
                self.close_box(case, REQUEST_ERROR_TITLE, wid, how)
                self.assert_failed_startup(case)
                self.assert_record_names(case, "step 2", "events.json")


class RemoteSettingsFailureTest(StartupCase):

    def test_unusable_remote_settings_end_startup_with_record(self):
        # (row name, documents, how they are served, what the record says of the failure). The document is read at
        # step 3; a disclaimer that is not text fails only where it is shown, at step 12.
        rows = [
            ("not YAML", {"config.yaml": "server_delay_new: 0\ndisclaimer: [unclosed\n"}, {}, "step 3",
             "is not valid YAML"),
            ("a list", {"config.yaml": "- server_delay_new\n- disclaimer\n"}, {}, "step 3", "is not a map but"),
            ("a plain text", {"config.yaml": "server_delay_new\n"}, {}, "step 3", "is not a map but"),
            ("empty document", {"config.yaml": ""}, {}, "step 3", "is not a map but"),
            ("missing server_delay_new", {"config.yaml": "disclaimer: hello\n"}, {},
             "step 3", 'lacks the key "server_delay_new"'),
            ("missing disclaimer", {"config.yaml": "server_delay_new: 0\n"}, {}, "step 3",
             'lacks the key "disclaimer"'),
            ("disclaimer a list", {"config.yaml": "server_delay_new: 0\ndisclaimer: [one, two]\n"}, {},
             "step 12", "the disclaimer is not text but"),
            ("disclaimer a map", {"config.yaml": "server_delay_new: 0\ndisclaimer: {a: 1}\n"}, {},
             "step 12", "the disclaimer is not text but"),
            ("delay not a number", {"config.yaml": "server_delay_new: soon\ndisclaimer: hello\n"}, {},
             "step 3", '"server_delay_new" is not a number of seconds but'),
            ("delay a true/false value", {"config.yaml": "server_delay_new: yes\ndisclaimer: hello\n"}, {},
             "step 3", '"server_delay_new" is not a number of seconds but'),
            ("delay of 40,000 digits", {"config.yaml": f"server_delay_new: {DIGITS}\ndisclaimer: x\n"}, {},
             "step 3", '"server_delay_new" is out of range'),
            ("disclaimer of 40,000 digits", {"config.yaml": f"server_delay_new: 0\ndisclaimer: {DIGITS}\n"}, {},
             "step 12", "the disclaimer is not text but"),
            ("self-referencing alias", {"config.yaml": "server_delay_new: 0\ndisclaimer: x\nloop: &a [*a]\n"}, {},
             "step 3", "holds an alias to a collection that contains the alias"),
            ("alias bomb", {"config.yaml": "server_delay_new: 0\ndisclaimer: x\n" + alias_bomb()}, {},
             "step 3", "counting each use of an alias"),
            ("connection closed", {}, {"config.yaml": "drop"}, "step 3", "could not fetch"),
        ]
        for name, docs, statuses, step, reason in rows:
            with self.subTest(name), Case(self, docs=self.good_docs(**docs), statuses=statuses) as case:
                case.launch()
                self.assert_failed_startup(case)
                self.assert_no_windows(case)
                self.assertTrue(case.requested("config.yaml"), case.requests())
                self.assert_record_names(case, step, reason)


class UnusableDocumentsTest(StartupCase):

    def test_unusable_schedule_or_tooltips_end_startup_with_record(self):
        """Valid JSON that is not an object of events cannot be listed or searched, and a tooltip document that
        is not YAML, or whose aliases refer to themselves or expand without bound, cannot be read: each ends start-up
        with one record, before the window is shown."""
        # (row name, documents, the step that fails, what the record says of the failure)
        rows = [
            # Valid JSON is cached as the schedule; that it holds no events shows where they are listed.
            ("schedule a list", {"events.json": "[1, 2]"}, "step 9",
             "the schedule document is not a JSON object of events (its top level is array)"),
            ("schedule a text", {"events.json": '"Ghost Hunt"'}, "step 9",
             "the schedule document is not a JSON object of events (its top level is string)"),
            ("tooltips not YAML", {"tooltips.yaml": "Roc: [unclosed\n"}, "step 7", "is not valid YAML"),
            ("tooltips with a self-referencing alias", {"tooltips.yaml": "Ghost Hunt: &a {k: *a}"}, "step 7",
             "holds an alias to a collection that contains the alias"),
            ("tooltips with an alias bomb", {"tooltips.yaml": alias_bomb() + "Ghost Hunt: a hunt\n"}, "step 7",
             "counting each use of an alias"),
        ]
        for name, docs, step, reason in rows:
            with self.subTest(name), Case(self, docs=self.good_docs(**docs)) as case:
                case.launch()
                self.assert_failed_startup(case)
                self.assert_no_windows(case)
                self.assert_record_names(case, step, reason)


if __name__ == "__main__":
    harness.main()
