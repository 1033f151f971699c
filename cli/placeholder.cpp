// The command-line front end's library; filled by the front end itself.
