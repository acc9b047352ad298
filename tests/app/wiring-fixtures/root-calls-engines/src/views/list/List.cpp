// The engine comes from the root; this view never calls Sync::shared() itself.
const char *note = "IMAPSync::shared()";
