// The window's library; filled by the window itself.
