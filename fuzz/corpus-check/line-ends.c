const char Track0[]={0x3C};const int TrackLength0[]={1};
"string ; with } braces" struct s { int a; } v = { { 1 } };
